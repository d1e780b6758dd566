#!/usr/bin/env bash
# The packages signed as the distributor signs them: a throwaway certificate authority issues a
# code-signing certificate and a time-stamping one, a local time-stamping service answers, and
# cpack builds the ZIP and NSIS packages into a folder of their own. Every program and DLL in
# the ZIP, the installer, and the uninstaller it installs into a Wine prefix must carry a
# signature that verifies against that authority, with a time stamp.
# Usage: signed_packages_test.sh BUILD_DIR PACKAGE_NAME
# Needs wine, osslsigncode, openssl and python3.
set -euo pipefail
build=$1 name=$2
here=$(cd "$(dirname "$0")" && pwd)

# shellcheck source=../wine_prefix.sh
source "$here/../wine_prefix.sh"
unset WINEPATH
timestamp_server=
stop_timestamp_server() {
    if [ -n "$timestamp_server" ]; then kill "$timestamp_server" 2>/dev/null || true; fi
}
before_cleanup=stop_timestamp_server
make_wine_prefix signing
cd "$work"

openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 \
    -subj "/CN=Brixtane Test Signing Authority" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign" \
    2>/dev/null
issue() {
    openssl req -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.csr" \
        -subj "/CN=Brixtane Test $1" 2>/dev/null
    printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=%s\n' \
        "$2" >"$1.ext"
    openssl x509 -req -in "$1.csr" -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 \
        -extfile "$1.ext" -out "$1.pem" 2>/dev/null
}
issue signer codeSigning
issue timestamper critical,timeStamping
printf 'throwaway password' >password
openssl pkcs12 -export -inkey signer.key -in signer.pem -certfile ca.pem \
    -passout file:password -out signer.p12

cat >timestamper.cnf <<CONFIG
[ tsa ]
default_tsa = test_tsa
[ test_tsa ]
serial = $work/timestamper.serial
crypto_device = builtin
signer_cert = $work/timestamper.pem
certs = $work/ca.pem
signer_key = $work/timestamper.key
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha1, sha256, sha384, sha512
accuracy = secs:1
ordering = yes
tsa_name = no
ess_cert_id_chain = no
ess_cert_id_alg = sha256
CONFIG
echo 01 >timestamper.serial
python3 "$here/timestamp_server.py" "$work/timestamper.cnf" "$work/port" &
timestamp_server=$!
for _ in $(seq 100); do [ -s port ] && break; sleep 0.1; done
[ -s port ] || fail "the time-stamping service did not start"

echo "Packaging with the throwaway certificate"
(cd "$build" && BRIXTANE_SIGNING_PKCS12=$work/signer.p12 \
    BRIXTANE_SIGNING_PASSWORD_FILE=$work/password \
    BRIXTANE_TIMESTAMP_URL="http://127.0.0.1:$(cat "$work/port")/" \
    cpack --config "$build/CPackConfig.cmake" -B "$work/packages" >"$work/cpack.log" 2>&1) ||
    { tail -40 "$work/cpack.log"; fail "cpack failed"; }

verify() {
    osslsigncode verify -CAfile "$work/ca.pem" -TSA-CAfile "$work/ca.pem" -in "$1" \
        >"$work/verify.log" 2>&1 || { cat "$work/verify.log"; fail "no valid signature: $1"; }
    grep -q "^Timestamp Server Signature verification: ok" "$work/verify.log" ||
        { cat "$work/verify.log"; fail "no valid time stamp: $1"; }
}

mkdir zip
(cd zip && cmake -E tar xf "$work/packages/$name.zip")
mapfile -t shipped < <(find zip -iname '*.exe' -o -iname '*.dll' | sort)
[ "${#shipped[@]}" -ge 10 ] || fail "only ${#shipped[@]} programs and DLLs in the ZIP"
for file in "${shipped[@]}"; do verify "$file"; done
echo "Signed: ${#shipped[@]} programs and DLLs in the ZIP"

verify "$work/packages/$name.exe"
wine "$work/packages/$name.exe" /S || fail "the installer exited with status $?"
wineserver -w
folder="$WINEPREFIX/drive_c/Program Files/Brixtane Launcher"
verify "$folder/Uninstall.exe"
verify "$folder/bin/brixtane-launcher.exe"
echo "Signed: the installer and the uninstaller it installs"
echo "PASS"
