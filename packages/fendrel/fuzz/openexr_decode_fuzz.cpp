// Any bytes read as a OpenEXR picture.
#include "fuzz/picture_decode.h"

FUZZ_TARGET(openexr_decode) { fendrel::fuzz::decode_as(fendrel::ImageDecoderFormat::OpenExr, input); }
