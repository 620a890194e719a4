// SPDX-License-Identifier: GPL-3.0-or-later
// The quality figures of smooth scaling (make bench), on PNM files:
//   smooth_quality ssim REFERENCE.pnm TEST.pnm    mean luma SSIM of TEST against REFERENCE
//   smooth_quality zoneplate SIZE OUT.pgm         a gray zone plate, SIZE x SIZE
//   smooth_quality zone SIZE SCALED.pnm           RMS about mid-grey of a zone plate of SIZE
//                                                 scaled down: past 1.5x the new Nyquist
//                                                 frequency (aliases) and below 0.6x (kept)
// SSIM as Wang et al. define it: 11-tap Gaussian windows (sigma 1.5) over BT.601 luma, the
// constants of (0.01 * 255)^2 and (0.03 * 255)^2, averaged over every whole window.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

namespace {

struct Luma
{
    int width = 0;
    int height = 0;
    std::vector<double> y;
};

Luma readPnm(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int width = 0, height = 0, maxValue = 0;
    in >> magic >> width >> height >> maxValue;
    in.get();
    if (!in || (magic != "P5" && magic != "P6") || maxValue != 255) {
        std::cerr << "smooth_quality: " << path << ": not an 8-bit PGM or PPM\n";
        std::exit(2);
    }
    const int channels = magic == "P6" ? 3 : 1;
    std::vector<unsigned char> bytes(static_cast<std::size_t>(width) * height * channels);
    in.read(reinterpret_cast<char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    Luma luma{width, height, std::vector<double>(static_cast<std::size_t>(width) * height)};
    for (std::size_t i = 0; i < luma.y.size(); ++i) {
        const unsigned char *p = bytes.data() + i * channels;
        luma.y[i] = channels == 1 ? p[0] : 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
    }
    return luma;
}

// The Gaussian-weighted mean of every whole 11 x 11 window.
std::vector<double> windowMeans(const std::vector<double> &v, int width, int height)
{
    double kernel[11];
    double sum = 0;
    for (int i = 0; i < 11; ++i)
        sum += kernel[i] = std::exp(-((i - 5) * (i - 5)) / (2 * 1.5 * 1.5));
    for (double &k : kernel)
        k /= sum;
    const int w = width - 10, h = height - 10;
    std::vector<double> rows(static_cast<std::size_t>(w) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < w; ++x) {
            double s = 0;
            for (int k = 0; k < 11; ++k)
                s += kernel[k] * v[static_cast<std::size_t>(y) * width + x + k];
            rows[static_cast<std::size_t>(y) * w + x] = s;
        }
    }
    std::vector<double> out(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            double s = 0;
            for (int k = 0; k < 11; ++k)
                s += kernel[k] * rows[static_cast<std::size_t>(y + k) * w + x];
            out[static_cast<std::size_t>(y) * w + x] = s;
        }
    }
    return out;
}

double ssim(const Luma &a, const Luma &b)
{
    if (a.width != b.width || a.height != b.height || a.width < 11 || a.height < 11) {
        std::cerr << "smooth_quality: the pictures differ in size or are under 11 pixels\n";
        std::exit(2);
    }
    std::vector<double> aa(a.y.size()), bb(a.y.size()), ab(a.y.size());
    for (std::size_t i = 0; i < a.y.size(); ++i) {
        aa[i] = a.y[i] * a.y[i];
        bb[i] = b.y[i] * b.y[i];
        ab[i] = a.y[i] * b.y[i];
    }
    const auto ma = windowMeans(a.y, a.width, a.height);
    const auto mb = windowMeans(b.y, a.width, a.height);
    const auto maa = windowMeans(aa, a.width, a.height);
    const auto mbb = windowMeans(bb, a.width, a.height);
    const auto mab = windowMeans(ab, a.width, a.height);
    const double c1 = (0.01 * 255) * (0.01 * 255), c2 = (0.03 * 255) * (0.03 * 255);
    double total = 0;
    for (std::size_t i = 0; i < ma.size(); ++i) {
        const double va = maa[i] - ma[i] * ma[i], vb = mbb[i] - mb[i] * mb[i];
        const double cov = mab[i] - ma[i] * mb[i];
        total += ((2 * ma[i] * mb[i] + c1) * (2 * cov + c2)) /
                 ((ma[i] * ma[i] + mb[i] * mb[i] + c1) * (va + vb + c2));
    }
    return total / static_cast<double>(ma.size());
}

// cos(pi r^2 / size): the frequency grows with the radius, r / size cycles per pixel, to the
// Nyquist frequency at the middle of each edge.
void writeZonePlate(int size, const std::string &path)
{
    std::ofstream out(path, std::ios::binary);
    out << "P5\n" << size << " " << size << "\n255\n";
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const double dx = x + 0.5 - size / 2.0, dy = y + 0.5 - size / 2.0;
            const double v = 128 + 127 * std::cos(std::numbers::pi * (dx * dx + dy * dy) / size);
            out.put(static_cast<char>(static_cast<unsigned char>(std::lround(v))));
        }
    }
}

// RMS about mid-grey where the zone plate's frequency, in cycles per source pixel, lies past
// 1.5x the scaled picture's Nyquist frequency (and within the source's own), and below 0.6x.
void zoneFigures(int size, const Luma &scaled)
{
    const double scale = static_cast<double>(scaled.width) / size;
    const double nyquist = 0.5 * scale;
    double stop = 0, pass = 0;
    long stopCount = 0, passCount = 0;
    for (int y = 0; y < scaled.height; ++y) {
        for (int x = 0; x < scaled.width; ++x) {
            const double dx = (x + 0.5) / scale - size / 2.0, dy = (y + 0.5) / scale - size / 2.0;
            const double frequency = std::sqrt(dx * dx + dy * dy) / size;
            const double d = scaled.y[static_cast<std::size_t>(y) * scaled.width + x] - 128;
            if (frequency > 1.5 * nyquist && frequency < 0.45) {
                stop += d * d;
                ++stopCount;
            } else if (frequency < 0.6 * nyquist) {
                pass += d * d;
                ++passCount;
            }
        }
    }
    std::printf("%.1f %.1f\n", std::sqrt(stop / std::max(stopCount, 1L)),
                std::sqrt(pass / std::max(passCount, 1L)));
}

} // namespace

int main(int argc, char **argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "ssim") {
        std::printf("%.4f\n", ssim(readPnm(args[1]), readPnm(args[2])));
    } else if (args.size() == 3 && args[0] == "zoneplate") {
        writeZonePlate(std::stoi(args[1]), args[2]);
    } else if (args.size() == 3 && args[0] == "zone") {
        zoneFigures(std::stoi(args[1]), readPnm(args[2]));
    } else {
        std::cerr << "usage: smooth_quality ssim REF TEST | zoneplate SIZE OUT | zone SIZE PNM\n";
        return 2;
    }
    return 0;
}
