# Writes the page's service worker with the page's files (FILES, separated by commas) and the
# version of this build: a digest of those files, so that a new build's worker replaces the cache
# of the last.
string(REPLACE "," ";" files "${FILES}")
set(digest "")
set(SUITE_PAGE_FILES "")
foreach(file ${files})
  file(MD5 ${OUT}/${file} one)
  string(APPEND digest ${one})
  string(APPEND SUITE_PAGE_FILES ", \"${file}\"")
endforeach()
string(MD5 version "${digest}")
string(SUBSTRING ${version} 0 16 SUITE_PAGE_VERSION)
configure_file(${IN} ${OUT}/sw.js @ONLY)
