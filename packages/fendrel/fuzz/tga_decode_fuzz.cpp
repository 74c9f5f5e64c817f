// Any bytes read as a TGA picture.
#include "fuzz/picture_decode.h"

FUZZ_TARGET(tga_decode) { fendrel::fuzz::decode_as(fendrel::ImageDecoderFormat::Tga, input); }
