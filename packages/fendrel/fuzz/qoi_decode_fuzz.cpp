// Any bytes read as a QOI picture.
#include "fuzz/picture_decode.h"

FUZZ_TARGET(qoi_decode) { fendrel::fuzz::decode_as(fendrel::ImageDecoderFormat::Qoi, input); }
