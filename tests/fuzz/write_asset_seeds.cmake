# cmake -DDIST=<built front end> -DSEEDS=<folder> -P write_asset_seeds.cmake
# Seeds from the files of the built front end: each one's path under the root as a request names
# it, and the same path with its "/" and "." percent-encoded. The names carry a content hash, so
# the fuzzer would never come upon them by itself.
file(REMOVE_RECURSE "${SEEDS}")
file(MAKE_DIRECTORY "${SEEDS}")
file(GLOB_RECURSE names RELATIVE "${DIST}" "${DIST}/*")
foreach(name IN LISTS names)
  string(MAKE_C_IDENTIFIER "built_${name}" seed)
  file(WRITE "${SEEDS}/${seed}" "${name}")
  string(REPLACE "/" "%2F" encoded "${name}")
  string(REPLACE "." "%2E" encoded "${encoded}")
  file(WRITE "${SEEDS}/${seed}_encoded" "${encoded}")
endforeach()
