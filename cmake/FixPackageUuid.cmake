# emscripten's file packager names the page's data with a random uuid; named
# after the data's own hash instead, the page is the same bytes every build.
#   cmake -DJS=zantor.js -DDATA=zantor.data -P FixPackageUuid.cmake
file(SHA256 ${DATA} hash)
string(SUBSTRING ${hash} 0 8 a)
string(SUBSTRING ${hash} 8 4 b)
string(SUBSTRING ${hash} 12 4 c)
string(SUBSTRING ${hash} 16 4 d)
string(SUBSTRING ${hash} 20 12 e)
file(READ ${JS} js)
string(REGEX REPLACE "\"package_uuid\":\"[0-9a-f-]+\"" "\"package_uuid\":\"${a}-${b}-${c}-${d}-${e}\"" js "${js}")
file(WRITE ${JS} "${js}")
