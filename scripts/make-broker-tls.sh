#!/usr/bin/env bash
# Makes a throw-away CA and a server certificate for 127.0.0.1/localhost, and a broker
# configuration with a TLS listener on loopback port 8883 beside the plain one on 1883, all in
# config/mosquitto/tls/ (never committed: the keys are made on each machine).
#   scripts/make-broker-tls.sh && mosquitto -c config/mosquitto/tls/mosquitto.conf
# then PEMVO_BROKER_URL=mqtts://127.0.0.1:8883 PEMVO_BROKER_CA_FILE=config/mosquitto/tls/ca.crt
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$here/config/mosquitto/tls"
mkdir -p "$out"
chmod 700 "$out"
cd "$out"

openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.crt -days 30 \
  -subj "/CN=PemVo local broker CA" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr \
  -subj "/CN=PemVo local broker" 2>/dev/null
printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\n' > server.ext
openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial -out server.crt \
  -days 30 -extfile server.ext 2>/dev/null
rm -f server.csr server.ext ca.srl
chmod 600 ca.key server.key

# The project's settings, plus the TLS listener.
{
  cat "$here/config/mosquitto/mosquitto.conf"
  printf '\n# TLS on loopback, beside the plain listener.\nlistener 8883 127.0.0.1\n'
  printf 'certfile %s/server.crt\nkeyfile %s/server.key\ntls_version tlsv1.2\n' "$out" "$out"
} > mosquitto.conf
echo "made $out (CA: $out/ca.crt)"
