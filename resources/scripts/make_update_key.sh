#!/bin/sh
# Makes the DSA public key that checks application updates (resources/dsa_pub.pem).
# Run once; the key is committed and the private half is thrown away, since no update feed is
# signed for this build. Lines end in CR LF, as the update library expects of the key text.
set -eu
resources=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
openssl dsaparam -out "$work/params.pem" 4096 2>/dev/null
openssl gendsa -out "$work/private.pem" "$work/params.pem" 2>/dev/null
openssl dsa -in "$work/private.pem" -pubout 2>/dev/null | sed 's/$/\r/' > "$resources/dsa_pub.pem"
