#!/usr/bin/env bash
# Signing as the release does it, with a throwaway self-signed code-signing certificate made
# here (openssl) in a PKCS#12 file with a password: scripts/package-windows.sh then signs the
# programs, the uninstaller and the installer, and osslsigncode verifies the signatures
# against that certificate. The package made without a certificate (UNSIGNED, the folder
# package-windows.sh wrote it to) carries no signature at all.
#   usage: SigningTest.sh BUILD UNSIGNED WORK
set -euo pipefail
if [ "$#" -ne 3 ]; then
  echo "usage: $0 BUILD UNSIGNED WORK" >&2
  exit 2
fi
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$1" unsigned="$2" work="$3"
rm -rf "$work"
mkdir -p "$work"
problems=0
fail() {
  echo "SigningTest: $*" >&2
  problems=$((problems + 1))
}

# Without a certificate nothing is signed.
for file in "$unsigned/ravuve-config-1.1-setup.exe" "$unsigned/ravuve-config-1.1/"*.exe; do
  if osslsigncode verify -in "$file" > "$work/verify.log" 2>&1 || ! grep -q 'No signature found' "$work/verify.log"; then
    fail "$(basename "$file") is signed, or unreadable, without a certificate: $(cat "$work/verify.log")"
  fi
done

# The throwaway certificate; its password lives in a file, as a real one would.
head -c 24 /dev/urandom | base64 > "$work/password"
openssl req -x509 -newkey rsa:2048 -sha256 -days 2 -nodes -subj "/CN=RaVUVE Config test signing" \
  -addext "extendedKeyUsage=codeSigning" -addext "keyUsage=digitalSignature" \
  -keyout "$work/key.pem" -out "$work/certificate.pem" 2> /dev/null
openssl pkcs12 -export -inkey "$work/key.pem" -in "$work/certificate.pem" -passout "file:$work/password" \
  -out "$work/certificate.p12"
rm "$work/key.pem"

RAVUVE_SIGN_PKCS12="$work/certificate.p12" RAVUVE_SIGN_PASSWORD_FILE="$work/password" \
  bash "$root/scripts/package-windows.sh" "$build" "$work/signed" > /dev/null
signed=("$work/signed/ravuve-config-1.1-setup.exe" "$work/signed/ravuve-config-1.1/"*.exe)
for file in "${signed[@]}"; do
  if ! osslsigncode verify -CAfile "$work/certificate.pem" -in "$file" > "$work/verify.log" 2>&1; then
    fail "$(basename "$file") does not verify: $(tail -n 5 "$work/verify.log")"
  elif ! grep -q 'Signature verification: ok' "$work/verify.log"; then
    fail "$(basename "$file"): $(tail -n 5 "$work/verify.log")"
  fi
done
# The signing step's password never reaches its log or the package.
if grep -rqF -e "$(head -n 1 "$work/password")" "$work/signed"; then
  fail "the certificate's password is in the package"
fi

if [ "$problems" -ne 0 ]; then
  exit 1
fi
echo "SigningTest: the programs and the installer verify; without a certificate nothing is signed"
