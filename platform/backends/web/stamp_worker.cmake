# Writes the page's service worker with the version of this build: a digest of the page's files,
# so that a new build's worker replaces the cache of the last.
set(digest "")
foreach(file index.html page.js suite.js suite.wasm manifest.webmanifest suite-icon.png suite-icon-192.png)
  file(MD5 ${OUT}/${file} one)
  string(APPEND digest ${one})
endforeach()
string(MD5 version "${digest}")
string(SUBSTRING ${version} 0 16 SUITE_PAGE_VERSION)
configure_file(${IN} ${OUT}/sw.js @ONLY)
