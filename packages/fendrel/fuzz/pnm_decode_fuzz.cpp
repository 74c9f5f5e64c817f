// Any bytes read as a PNM (PBM, PGM, PPM and PAM) picture.
#include "fuzz/picture_decode.h"

FUZZ_TARGET(pnm_decode) { fendrel::fuzz::decode_as(fendrel::ImageDecoderFormat::Pnm, input); }
