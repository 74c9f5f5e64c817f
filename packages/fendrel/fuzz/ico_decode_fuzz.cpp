// Any bytes read as a ICO picture.
#include "fuzz/picture_decode.h"

FUZZ_TARGET(ico_decode) { fendrel::fuzz::decode_as(fendrel::ImageDecoderFormat::Ico, input); }
