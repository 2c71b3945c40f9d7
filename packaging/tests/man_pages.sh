#!/usr/bin/env bash
# The installed man pages render without a single warning, through groff and through man.
#   man_pages.sh PAGE.gz...
set -euo pipefail
for page in "$@"; do
  warnings=$(zcat "$page" | groff -man -ww -z 2>&1)
  warnings+=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  if [[ -n $warnings ]]; then
    echo "$page:"
    echo "$warnings"
    exit 1
  fi
  # Every page has the sections a reader looks for.
  text=$(MANWIDTH=80 man -l "$page" 2>/dev/null)
  for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" "SEE ALSO"; do
    grep -q "^$section" <<<"$text" || { echo "$page: no section $section"; exit 1; }
  done
done
echo "man pages: $# rendered without warnings"
