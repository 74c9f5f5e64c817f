// Any bytes read as a TIFF picture.
#include "fuzz/picture_decode.h"

FUZZ_TARGET(tiff_decode) { fendrel::fuzz::decode_as(fendrel::ImageDecoderFormat::Tiff, input); }
