// Any bytes read as a BMP picture.
#include "fuzz/picture_decode.h"

FUZZ_TARGET(bmp_decode) { fendrel::fuzz::decode_as(fendrel::ImageDecoderFormat::Bmp, input); }
