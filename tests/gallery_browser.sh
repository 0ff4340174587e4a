#!/usr/bin/env bash
# The gallery of the example board in a real browser: headless Chromium loads index.html
# from the file system, takes a screenshot (kept in the build tree as this test's
# artifact), and, in a copy of the page with a script added, checks that every picture
# loaded and that the pumpkin's full block (cell 3 of the first line, "ESC[0;33m", brown)
# has that colour in the picture. The page itself is checked by tidy, a validator.
# Usage: gallery_browser.sh KESTRAVO SOURCE_DIR ARTIFACT_DIR
set -eu
kestravo=$1
source=$2
out=$3
fail() { echo "FAIL: $*"; exit 1; }
browser=$(command -v chromium || true)
[ -n "$browser" ] || { echo "SKIP: chromium is not installed (Debian: apt-get install chromium)"; exit 77; }
rm -rf "$out"
mkdir -p "$out"
cp -r "$source/example" "$out/board"
(cd "$out/board" && "$kestravo" --gallery=2026 ../www) || fail "kestravo --gallery ended with status $?"
page=$out/www/index.html
[ -f "$page" ] || fail "no index.html"

if command -v tidy >/dev/null; then
  tidy -errors -quiet "$page" || fail "tidy finds errors in index.html"
else
  echo "note: tidy is not installed, index.html was not validated"
fi

flags=(--headless --disable-gpu --no-first-run --disable-background-networking --disable-component-update
       --disable-sync --hide-scrollbars)
# Chromium's sandbox refuses to start as root; as anyone else it stays on.
[ "$(id -u)" -ne 0 ] || flags+=(--no-sandbox)
browse() {
  local profile
  profile=$(mktemp -d "$out/profile-XXXXXX")
  timeout 120 "$browser" "${flags[@]}" --user-data-dir="$profile" "$@" 2>>"$out/chromium.log"
}

browse --window-size=1280,1600 --screenshot="$out/screenshot.png" "file://$page" >/dev/null
head -c 8 "$out/screenshot.png" | od -An -c | grep -q 'P   N   G' || fail "no screenshot"
echo "screenshot: $out/screenshot.png"

# The script is only in the test's copy of the page; the gallery's own page has none.
grep -q '<script' "$page" && fail "the page has a script"
sed 's|</body>|<script src="check.js"></script></body>|' "$page" > "$out/www/browser-check.html"
cat > "$out/www/check.js" <<'SCRIPT'
addEventListener("load", () => {
  const images = [...document.images];
  const broken = images.filter((i) => !(i.complete && i.naturalWidth > 0)).map((i) => i.alt);
  let pixel = "none";
  const pumpkin = images.find((i) => i.alt === "PUMPKIN.ANS");
  if (pumpkin) {
    const canvas = document.createElement("canvas");
    canvas.width = pumpkin.naturalWidth;
    canvas.height = pumpkin.naturalHeight;
    const context = canvas.getContext("2d");
    context.drawImage(pumpkin, 0, 0);
    try {
      const [r, g, b] = context.getImageData(3 * 8 + 4, 8, 1, 1).data;
      pixel = [r, g, b].map((v) => v.toString(16).padStart(2, "0")).join("");
    } catch (e) {
      pixel = "unreadable: " + e.name;
    }
  }
  const result = document.createElement("p");
  result.id = "result";
  result.textContent = "images " + images.length + " loaded " + (images.length - broken.length) +
      " broken [" + broken.join(" ") + "] pixel " + pixel;
  document.body.append(result);
});
SCRIPT
dom=$(browse --allow-file-access-from-files --virtual-time-budget=10000 --dump-dom "file://$out/www/browser-check.html")
result=$(printf '%s\n' "$dom" | grep -o '<p id="result">[^<]*</p>' || true)
echo "in the browser: $result"
want=$(grep -o '<img ' "$page" | wc -l)
[ "$want" -gt 0 ] || fail "the page has no pictures"
[ "$result" = "<p id=\"result\">images $want loaded $want broken [] pixel aa5500</p>" ] ||
  fail "want $want pictures loaded and the pumpkin's block brown (aa5500)"
echo "the example's gallery: $want pictures loaded in Chromium"

# The layout at a phone's width and a desktop's, in a frame of each width (the browser's
# own window is never narrower than 500 px): on the narrow one the first picture comes
# before the twelve month grids, on the wide one after them.
for width in 400 1400; do
  cat > "$out/www/layout-$width.html" <<FRAME
<!DOCTYPE html><html><body style="margin:0">
<iframe id="page" src="index.html" width="$width" height="900" style="border:0"></iframe>
<script>
addEventListener("load", () => {
  const inner = document.getElementById("page").contentDocument;
  const picture = inner.images[0].getBoundingClientRect().top;
  const calendar = inner.getElementById("calendar").getBoundingClientRect().top;
  const result = document.createElement("p");
  result.id = "layout";
  result.textContent = (picture < calendar ? "pictures first" : "calendar first") + " at " +
      inner.defaultView.innerWidth;
  document.body.append(result);
});
</script></body></html>
FRAME
  dom=$(browse --window-size=1500,1000 --allow-file-access-from-files --virtual-time-budget=10000 --dump-dom \
        "file://$out/www/layout-$width.html")
  browse --window-size=1500,1000 --allow-file-access-from-files --screenshot="$out/screenshot-$width.png" \
    "file://$out/www/layout-$width.html" >/dev/null
  layout=$(printf '%s\n' "$dom" | sed -n 's|.*<p id="layout">\([^<]*\)</p>.*|\1|p')
  echo "at $width px: $layout"
  case $width in
    400) [ "$layout" = "pictures first at 400" ] || fail "at 400 px the month grids come before the art: $layout" ;;
    1400) [ "$layout" = "calendar first at 1400" ] || fail "at 1400 px the calendar does not lead: $layout" ;;
  esac
done
