// SPDX-License-Identifier: GPL-3.0-or-later
/* A peer for the benchmark: libvips resizing every photo to half size by nearest neighbour,
 * in one process, as a program built on libvips would.
 *   vips_peer OUT_DIR FILE... */
#include <stdio.h>
#include <string.h>
#include <vips/vips.h>

int main(int argc, char **argv)
{
    if (VIPS_INIT(argv[0]) || argc < 3)
        return 2;
    for (int i = 2; i < argc; ++i) {
        const char *name = strrchr(argv[i], '/');
        char out[4096];
        snprintf(out, sizeof out, "%s/%s", argv[1], name ? name + 1 : argv[i]);
        VipsImage *in = vips_image_new_from_file(argv[i], "access", VIPS_ACCESS_SEQUENTIAL, NULL);
        VipsImage *half = NULL;
        if (!in || vips_resize(in, &half, 0.5, "kernel", VIPS_KERNEL_NEAREST, NULL) ||
            vips_jpegsave(half, out, "Q", 90, NULL)) {
            fprintf(stderr, "%s\n", vips_error_buffer());
            return 1;
        }
        g_object_unref(half);
        g_object_unref(in);
    }
    vips_shutdown();
    return 0;
}
