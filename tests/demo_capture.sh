#!/usr/bin/env bash
# demo_capture as a user runs it: its command line, and how quit requests,
# ignored signals and a closed pipe end it.
#   demo_capture.sh DEMO_CAPTURE ZANTOR_XM
set -euo pipefail
capture=$(realpath "$1")
module=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cp "$module" zantor.xm
fail() { echo "FAIL: $*" >&2; exit 1; }

# --help and --version on standard output with 0; a full disk is a failure.
"$capture" --help >out || fail "--help exited $?"
grep -q -- '--null  *render every frame' out && grep -q -- '--force, -y' out || fail "--help printed: $(cat out)"
"$capture" --version | grep -q '^demo_capture (Zantor ' || fail "--version"
code=0
"$capture" --help >/dev/full || code=$?
[ "$code" -eq 1 ] || fail "--help into a full disk exited $code"

# A bad argument exits 2, naming what is wrong, then the usage.
while IFS='|' read -r args reason; do
    set +e
    # shellcheck disable=SC2086
    "$capture" $args >out 2>err
    code=$?
    set -e
    [ "$code" -eq 2 ] && [ ! -s out ] || fail "'$args' exited $code"
    head -n 1 err | grep -qxF "demo_capture: $reason" || fail "'$args' printed: $(head -n 1 err)"
    grep -q '^usage: demo_capture' err || fail "'$args' printed no usage"
done <<'CASES'
--size 33x24|--size '33x24': expected WIDTHxHEIGHT, even, from 32x24 to 7680x4320
--size 320x240x5|--size '320x240x5': expected WIDTHxHEIGHT, even, from 32x24 to 7680x4320
--codec bogus|--codec 'bogus': lossless or h264
--|unknown option '--'
--out|--out needs a value
--null --frames-only fr|'--null' and '--frames-only' cannot be given together
--frames-only fr --out a.mkv|'--out' and '--frames-only' cannot be given together
--size 64x48 --frames-only fr|'--size' and '--frames-only' cannot be given together
--out a.mkv --null|'--null' and '--out' cannot be given together
--fps 0|--fps '0': a whole number of frames a second, from 1 to 240
--fps 241|--fps '241': a whole number of frames a second, from 1 to 240
--preset youtube|--preset 'youtube': archive or upload
--preset upload --codec h264|'--preset' and '--codec' cannot be given together
--from 1:75|--from '1:75': expected seconds (95, 95.5) or minutes and seconds (1:35)
--from 10 --to 0:09.5|--to must come after --from
--out a.mp4|a.mp4: an MP4 file takes the upload preset's H.264 and AAC (--preset upload), not lossless video with FLAC sound; name it .mkv
CASES

# Installed under another name, it names itself so, its usage still in columns.
ln -s "$capture" zantor-capture
code=0
./zantor-capture --codec bogus >/dev/null 2>err || code=$?
[ "$code" -eq 2 ] && head -n 1 err | grep -qxF "zantor-capture: --codec 'bogus': lossless or h264" &&
    grep -q '^usage: zantor-capture \[--preset' err && grep -q '^ \{22\}\[--from TIME\]' err ||
    fail "installed as zantor-capture it printed: $(cat err)"
./zantor-capture --version | grep -q '^zantor-capture (Zantor ' || fail "installed as zantor-capture, --version"
rm zantor-capture
[ ! -e zantor.mkv ] && [ ! -e fr ] && [ ! -e a.mkv ] && [ ! -e a.mp4 ] || fail "a refused command line wrote $(ls)"

# For a video site, as a probing tool reads it: the stated rate as the nominal
# and the average one, span x rate frames, both streams from 0, the index first.
"$capture" --preset upload --from 0:33 --to 0:36 --quiet || fail "an upload capture exited $?"
ffprobe -v error -show_entries stream=codec_name,profile,width,height,pix_fmt,color_space,color_range,r_frame_rate,avg_frame_rate,start_time,nb_frames,sample_rate \
    -of json zantor.mp4 >probe.json || fail "ffprobe cannot read zantor.mp4"
/usr/bin/python3 - probe.json zantor.mp4 <<'PY' || fail "the upload capture as probed: $(cat probe.json)"
import json, sys
video, audio = json.load(open(sys.argv[1]))["streams"]
assert (video["codec_name"], video["profile"], video["pix_fmt"]) == ("h264", "High", "yuv420p"), video
assert (video["width"], video["height"]) == (1920, 1080), video
assert (video["color_space"], video["color_range"]) == ("bt709", "tv"), video
assert video["r_frame_rate"] == video["avg_frame_rate"] == "60/1", video
assert abs(int(video["nb_frames"]) - 180) <= 1, video
assert float(video["start_time"]) == 0 and float(audio["start_time"]) == 0, (video, audio)
assert (audio["codec_name"], audio["profile"], audio["sample_rate"]) == ("aac", "LC", "48000"), audio
data = open(sys.argv[2], "rb").read()
assert data.find(b"moov") < data.find(b"mdat"), "the index is not before the media"
PY
rm zantor.mp4 probe.json
# A part that begins after the show has ended is refused, not written empty.
set +e
"$capture" --from 3:00 --quiet 2>err
code=$?
set -e
[ "$code" -eq 1 ] && grep -qx "demo_capture: --from 180.000 s is not before the show's end at 160\.[0-9]* s" err &&
    [ ! -e zantor.mkv ] || fail "--from past the end: exit $code, $(cat err)"

# A whole capture: the progress reaches 100 % and a summary closes it.
"$capture" --out whole.mkv --size 64x48 2>err || fail "a whole capture exited $?: $(cat err)"
tr '\r' '\n' <err | grep -q '^capture: stage Plasma  *160\.[0-9][0-9] s of 160\.[0-9][0-9] s (100%), .* 0 s left' ||
    fail "no progress at 100 %: $(tr '\r' '\n' <err | tail -n 3)"
tail -n 1 err | grep -qE '^demo_capture: 5357 frames, 160\.53 s of show in [0-9.]+ s \([0-9.]+x real time\): whole\.mkv, [0-9]+ bytes$' ||
    fail "the summary: $(tail -n 1 err)"
rm whole.mkv

# Waits for the capture to be at work, then sends it a signal.
started() { for _ in $(seq 1 200); do ls ./*.part >/dev/null 2>&1 && return 0; sleep 0.05; done; fail "no capture began"; }

# Each quit request stops it: exit 130, the earlier file untouched, nothing left.
for signal in INT TERM HUP; do
    echo "an earlier video" >x.mkv
    env --default-signal=INT "$capture" --out x.mkv --force --size 64x48 --quiet 2>err &
    pid=$!
    started
    kill -"$signal" "$pid"
    set +e
    wait "$pid"
    code=$?
    set -e
    [ "$code" -eq 130 ] || fail "SIG$signal: exit $code"
    [ "$(cat x.mkv)" = "an earlier video" ] || fail "SIG$signal: the earlier file was replaced"
    ! ls ./*.part >/dev/null 2>&1 || fail "SIG$signal: left $(ls ./*.part)"
    grep -q '^demo_capture: interrupted after .* s of show; x.mkv not written$' err || fail "SIG$signal said: $(cat err)"
done

# A second capture onto the output of one at work is refused, even with
# --force, and the first's files stay.
for output in "--frames-only fr" "--out v.mkv --size 64x48"; do
    # shellcheck disable=SC2086
    "$capture" $output --quiet 2>/dev/null &
    pid=$!
    for _ in $(seq 1 200); do [ -e fr/frame-00001.png ] || [ -e v.mkv.part ] && break; sleep 0.05; done
    set +e
    # shellcheck disable=SC2086
    "$capture" $output --force --quiet 2>err
    code=$?
    set -e
    kill -TERM "$pid"
    wait "$pid" || true
    [ "$code" -eq 1 ] || fail "a second capture ($output) exited $code"
    case $output in
        --frames-only*) grep -qx "demo_capture: fr: in use by another capture" err || fail "second capture: $(cat err)" ;;
        *) grep -qx "demo_capture: v.mkv: being written by another capture (v.mkv.part)" err || fail "second capture: $(cat err)" ;;
    esac
done
[ ! -e fr ] && [ ! -e v.mkv ] && ! ls ./*.part >/dev/null 2>&1 || fail "interrupted captures left $(ls)"

# A hang-up ignored at the start (nohup) stays ignored; so does a background
# job's Ctrl+C, which is why the loop above restored it.
env --ignore-signal=HUP "$capture" --out y.mkv --size 64x48 --quiet 2>err &
pid=$!
started
kill -HUP "$pid"
sleep 0.5
kill -0 "$pid" 2>/dev/null || fail "an ignored SIGHUP stopped the capture"
kill -TERM "$pid"
set +e
wait "$pid"
code=$?
set -e
[ "$code" -eq 130 ] || fail "SIGTERM after an ignored SIGHUP: exit $code"
[ ! -e y.mkv ] || fail "SIGTERM after an ignored SIGHUP left y.mkv"

# Whoever read the progress has gone: an ordinary write error, cleaned up, exit 1.
set +e
"$capture" --out z.mkv --size 320x240 2>&1 >/dev/null | head -c 20 >/dev/null
code=${PIPESTATUS[0]}
set -e
[ "$code" -eq 1 ] || fail "a closed progress pipe: exit $code"
[ ! -e z.mkv ] && ! ls ./*.part >/dev/null 2>&1 || fail "a closed progress pipe left $(ls)"
echo "demo_capture: passed"
