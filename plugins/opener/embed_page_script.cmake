# Writes the page script into a C++ source as a raw string literal:
#   cmake -DINPUT=<script.js> -DOUTPUT=<source.cpp> -P embed_page_script.cmake
file(READ "${INPUT}" script)
string(FIND "${script}" ")page_script\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} contains the raw string's closing delimiter")
endif()
file(WRITE "${OUTPUT}.tmp"
  "// Generated from open_links.js when the program is built.\n"
  "#include \"plugins/opener/page_script.hpp\"\n\n"
  "namespace velmora::plugins::opener {\n\n"
  "const std::string_view kPageScript = R\"page_script(${script})page_script\";\n\n"
  "}  // namespace velmora::plugins::opener\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
