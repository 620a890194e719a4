#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# What the package's install strips its programs with (CMAKE_STRIP): as Debian's dh_strip
# does, the compiler's .comment notes go too, which nothing at run time reads.
exec strip --remove-section=.comment --remove-section=.note "$@"
