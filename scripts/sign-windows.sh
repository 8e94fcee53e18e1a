#!/usr/bin/env bash
# Authenticode-signs Windows programs in place with osslsigncode (SHA-256), with the code-signing
# certificate and key of a PKCS#12 file:
#   RAVUVE_SIGN_PKCS12          the .pfx/.p12 file (required)
#   RAVUVE_SIGN_PASSWORD_FILE   a file whose first line is its password (when it has one); the
#                               password never appears on a command line
#   RAVUVE_SIGN_TIMESTAMP_URL   an RFC 3161 time-stamping service (optional, recommended: the
#                               signature then stays valid after the certificate expires)
# usage: sign-windows.sh FILE.exe...
set -euo pipefail
if [ -z "${RAVUVE_SIGN_PKCS12:-}" ] || [ "$#" -eq 0 ]; then
  echo "usage: RAVUVE_SIGN_PKCS12=<certificate.p12> $0 FILE.exe..." >&2
  exit 2
fi
options=(sign -pkcs12 "$RAVUVE_SIGN_PKCS12" -h sha256 -n "RaVUVE Config")
if [ -n "${RAVUVE_SIGN_PASSWORD_FILE:-}" ]; then
  options+=(-readpass "$RAVUVE_SIGN_PASSWORD_FILE")
fi
if [ -n "${RAVUVE_SIGN_TIMESTAMP_URL:-}" ]; then
  options+=(-ts "$RAVUVE_SIGN_TIMESTAMP_URL")
fi
for file in "$@"; do
  signed="$file.signed"
  rm -f "$signed"
  if ! osslsigncode "${options[@]}" -in "$file" -out "$signed" > "$signed.log" 2>&1; then
    cat "$signed.log" >&2
    rm -f "$signed" "$signed.log"
    echo "sign-windows: could not sign $file" >&2
    exit 1
  fi
  rm -f "$signed.log"
  mv "$signed" "$file"
done
