// Writes the fuzzers' first inputs: small JPEGs of every kind the decoder meets, each behind the
// two size bytes the resize fuzzer reads first.

#include "test_support.h"

#include <cstdio>
#include <string>

int main(int argc, char **argv)
{
    using namespace quorvant::test;
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    auto seed = [&](const std::string &name, Bytes jpeg) {
        jpeg.insert(jpeg.begin(), {13, 7});
        writeFile(folder + "/" + name, jpeg);
    };
    JpegOptions progressive;
    progressive.progressive = true;
    JpegOptions arithmetic;
    arithmetic.arithmetic = true;
    arithmetic.restartRows = 1;
    JpegOptions markers;
    markers.withMarkers = true;
    JpegOptions fullChroma;
    fullChroma.subsampling = 1;
    seed("baseline.jpg", encodeJpeg(patternRaster(24, 16, 3)));
    seed("progressive.jpg", encodeJpeg(patternRaster(17, 23, 3), progressive));
    seed("gray.jpg", encodeJpeg(patternRaster(16, 16, 1)));
    seed("gray-progressive.jpg", encodeJpeg(patternRaster(9, 31, 1), progressive));
    seed("cmyk.jpg", encodeJpeg(patternRaster(16, 8, 4)));
    seed("arithmetic.jpg", encodeJpeg(patternRaster(16, 16, 3), arithmetic));
    seed("markers.jpg", encodeJpeg(patternRaster(8, 8, 3), markers));
    seed("full-chroma.jpg", encodeJpeg(patternRaster(20, 12, 3), fullChroma));
    Bytes cut = encodeJpeg(patternRaster(32, 32, 3));
    cut.resize(cut.size() / 2);
    seed("truncated.jpg", cut);
    return 0;
}
