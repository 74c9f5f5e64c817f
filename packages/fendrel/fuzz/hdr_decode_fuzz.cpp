// Any bytes read as a Radiance HDR picture.
#include "fuzz/picture_decode.h"

FUZZ_TARGET(hdr_decode) { fendrel::fuzz::decode_as(fendrel::ImageDecoderFormat::Hdr, input); }
