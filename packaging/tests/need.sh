# Sourced by the checks that run other programs: `need TOOL PACKAGE ...` ends the check as
# skipped (exit code 77, which ctest counts as a skip, not a failure) with a line that names what
# is missing, where a tool is not installed; `bash scripts/setup.sh test` installs them all.
need() {
  local missing=()
  while (($# >= 2)); do
    command -v "$1" >/dev/null 2>&1 || missing+=("$1 (package $2)")
    shift 2
  done
  if ((${#missing[@]})); then
    echo "skipped: ${missing[*]} not installed; bash scripts/setup.sh test installs it"
    exit 77
  fi
}
