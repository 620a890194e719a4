// SPDX-License-Identifier: GPL-3.0-or-later
/* A peer for the smooth benchmark: libvips' thumbnail operation (what vipsthumbnail runs:
 * shrink-on-load, then Lanczos3) bringing every photo to exactly W x H, in one process, so
 * that its start-up is paid once as ours is.
 *   vips_thumbnail_peer OUT_DIR W H FILE [W H FILE]... */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <vips/vips.h>

int main(int argc, char **argv)
{
    if (VIPS_INIT(argv[0]) || argc < 5 || (argc - 2) % 3 != 0)
        return 2;
    for (int i = 2; i + 2 < argc; i += 3) {
        const int width = atoi(argv[i]), height = atoi(argv[i + 1]);
        const char *file = argv[i + 2];
        const char *name = strrchr(file, '/');
        char out[4096];
        snprintf(out, sizeof out, "%s/%s", argv[1], name ? name + 1 : file);
        VipsImage *scaled = NULL;
        if (vips_thumbnail(file, &scaled, width, "height", height, "size", VIPS_SIZE_FORCE,
                           NULL) ||
            vips_jpegsave(scaled, out, "Q", 90, NULL)) {
            fprintf(stderr, "%s\n", vips_error_buffer());
            return 1;
        }
        g_object_unref(scaled);
    }
    vips_shutdown();
    return 0;
}
