#!/usr/bin/env bash
# The installed man pages render without a single warning, through groff and through man, and
# ampwin(1) quotes the last lines of the run's terminal as they are printed.
#   man_pages.sh PAGE.gz...
set -euo pipefail
source "${BASH_SOURCE[0]%/*}/need.sh"
need groff groff man man-db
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
  # ampwin(1) quotes the last line of the run's terminal as frontend/ProcessStart.cpp prints it,
  # with N and NAME for the figures, each quote closed.
  if [[ $(basename "$page") == ampwin.1.gz ]]; then
    flat=$(MANWIDTH=1000 man -l "$page" 2>/dev/null | tr -s ' ')
    for line in '"ampcon finished."' '"ampcon ended with exit code N."' \
      '"ampcon was ended by signal NAME (exit code N)."' '"Press Enter to close this window."'; do
      grep -qF -- "$line" <<<"$flat" || { echo "$page: does not quote $line"; exit 1; }
    done
  fi
done
echo "man pages: $# rendered without warnings"
