// Any bytes read as a JPEG picture.
#include "fuzz/picture_decode.h"

FUZZ_TARGET(jpeg_decode) { fendrel::fuzz::decode_as(fendrel::ImageDecoderFormat::Jpeg, input); }
