// Any bytes read as a farbfeld picture.
#include "fuzz/picture_decode.h"

FUZZ_TARGET(farbfeld_decode) { fendrel::fuzz::decode_as(fendrel::ImageDecoderFormat::Farbfeld, input); }
