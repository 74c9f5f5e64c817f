// Any bytes read as a PNG picture.
#include "fuzz/picture_decode.h"

FUZZ_TARGET(png_decode) { fendrel::fuzz::decode_as(fendrel::ImageDecoderFormat::Png, input); }
