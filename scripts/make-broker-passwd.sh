#!/usr/bin/env bash
# Builds the broker's hashed password file from the sample accounts (account:token, one a line).
#   scripts/make-broker-passwd.sh [source] [output]
# Defaults: config/mosquitto/passwords.txt -> config/mosquitto/passwd.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source_file="${1:-$here/config/mosquitto/passwords.txt}"
output_file="${2:-$here/config/mosquitto/passwd}"

passwd_tool="$(command -v mosquitto_passwd || true)"
if [[ -z "$passwd_tool" ]]; then
  echo "mosquitto_passwd not found (Debian package: mosquitto)" >&2
  exit 1
fi

tmp="$(mktemp "${output_file}.XXXXXX")"
trap 'rm -f "$tmp"' EXIT
# Comments and blank lines are not accounts.
grep -v -E '^[[:space:]]*(#|$)' "$source_file" > "$tmp" || true
if [[ ! -s "$tmp" ]]; then
  echo "no accounts in $source_file" >&2
  exit 1
fi
"$passwd_tool" -U "$tmp"
chmod 0644 "$tmp"
mv "$tmp" "$output_file"
trap - EXIT
echo "wrote $output_file ($(wc -l < "$output_file") accounts)"
