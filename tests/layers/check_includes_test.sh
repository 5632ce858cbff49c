#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The build's check of the layers' includes (cmake/check_includes.cmake), run
# on a tree of one file per case: each line below is a file, the line that
# file holds, and what the check must say: "ok", or a part of its complaint.
set -uo pipefail
check="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

cases=(
  'decode/a.cpp|#include "decode/telemetry.h"|ok'
  'decode/a.cpp|#include <vector>|ok'
  'input/a.cpp|#include "decode/telemetry.h"|ok'
  'input/a.cpp|#include "telemetry.h"|ok'
  'input/a.cpp|#include <QObject>|ok'
  'output/a.h|#include "input/frame.h"|ok'
  'ui/a.cpp|#include "input/kiss_tcp_link.h"|ok'
  'ui/a.cpp|#include "output/spill_queue.h"|ok'
  'app/a.cpp|#include "ui/link_box.h"|ok'
  'tools/tlm/a.cpp|#include "app/version.h"|ok'
  'decode/a.cpp|#include "input/frame.h"|decode/a.cpp: #include "input/frame.h" reaches up into input/ (decode/ may include decode/ only)'
  'decode/fields.inc|#include "input/frame.h"|decode/fields.inc: #include "input/frame.h" reaches up'
  'input/a.cpp|#include "output/spill_queue.h"|input/a.cpp: #include "output/spill_queue.h" reaches up into output/'
  'input/a.h|  #  include <output/spill_queue.h>|input/a.h: #include "output/spill_queue.h" reaches up into output/'
  'input/a.cpp|#include "../output/spill_queue.h"|input/a.cpp: #include "../output/spill_queue.h" names a header by a relative path'
  'output/a.cpp|#include "ui/link_box.h"|output/a.cpp: #include "ui/link_box.h" reaches up into ui/'
  'ui/a.h|#include "app/main_window.h"|ui/a.h: #include "app/main_window.h" reaches up into app/'
  'app/a.cpp|#include "tools/tlm/recording.h"|app/a.cpp: #include "tools/tlm/recording.h" reaches up into tools/'
  'tools/tlm/a.cpp|#include "tests/temp_files.h"|tools/tlm/a.cpp: #include "tests/temp_files.h" reaches into tests/'
)

failures=0
for entry in "${cases[@]}"; do
  IFS='|' read -r file line expected <<<"$entry"
  tree="$work/tree"
  rm -rf "$tree" && mkdir -p "$tree/$(dirname "$file")"
  printf '// one case\n%s\n' "$line" >"$tree/$file"
  output="$(cmake -DROOT="$tree" -P "$check" 2>&1)"
  status=$?
  if [ "$expected" = ok ]; then
    if [ $status -ne 0 ]; then
      echo "FAIL: $file with '$line' was refused:"; echo "$output"; failures=$((failures + 1))
    fi
  elif [ $status -eq 0 ]; then
    echo "FAIL: $file with '$line' passed the check"; failures=$((failures + 1))
  elif [[ "$(tr -s ' \n' ' ' <<<"$output")" != *"$expected"* ]]; then
    echo "FAIL: $file with '$line': expected \"$expected\" in:"; echo "$output"; failures=$((failures + 1))
  fi
done
[ $failures -eq 0 ] && echo "all ${#cases[@]} cases as expected"
exit $((failures > 0))
