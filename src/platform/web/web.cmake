# The web build, configured with emcmake: the game over the web backend, written as one folder of static files
# (the page, its script and style, the module's script and its WebAssembly) that any file server can serve.
set(VIIVARUUTU_WEB_SITE "${CMAKE_BINARY_DIR}/site" CACHE PATH "Folder the page and its files are written to")

add_executable(viivaruutu-web
  src/platform/web/web_main.cpp
  src/platform/web/web_display.cpp
  src/platform/web/web_keyboard.cpp
  src/platform/web/web_console.cpp
  src/platform/web/web_page.cpp
)
target_link_libraries(viivaruutu-web PRIVATE vv_pointer vv_core)
set_target_properties(viivaruutu-web PROPERTIES
  OUTPUT_NAME viivaruutu
  SUFFIX ".js"
  RUNTIME_OUTPUT_DIRECTORY "${VIIVARUUTU_WEB_SITE}")
target_link_options(viivaruutu-web PRIVATE
  # A factory the page calls for each run, so that "Pelaa uudelleen" starts a fresh program.
  "-sMODULARIZE=1"
  "-sEXPORT_NAME=createViivaruutu"
  "-sENVIRONMENT=web"
  # The blocking waits (key read, retrace, delay) give the page its turn and resume; nothing waits through a
  # function pointer, so indirect calls need no instrumenting. The deepest wait puts away about 120 bytes of
  # locals; 16 KiB leaves room for an unoptimised build.
  "-sASYNCIFY=1"
  "-sASYNCIFY_IGNORE_INDIRECT=1"
  "-sASYNCIFY_STACK_SIZE=16384"
  "-sFILESYSTEM=0"
  # The page reads the names of the key table out of the module's memory.
  "-sEXPORTED_RUNTIME_METHODS=UTF8ToString"
  "-sINITIAL_MEMORY=4194304"
  "-sTOTAL_STACK=1048576"
  "-sDYNAMIC_EXECUTION=0"
)

# The engine alone, for the computer player's Web Worker (web/engine_worker.js): the search runs there while
# the game's module keeps the picture going on the page's thread.
add_executable(viivaruutu-engine src/computer/engine_worker.cpp)
target_link_libraries(viivaruutu-engine PRIVATE vv_engine)
set_target_properties(viivaruutu-engine PROPERTIES
  SUFFIX ".js"
  RUNTIME_OUTPUT_DIRECTORY "${VIIVARUUTU_WEB_SITE}")
target_link_options(viivaruutu-engine PRIVATE
  "-sMODULARIZE=1"
  "-sEXPORT_NAME=createViivaruutuEngine"
  "-sENVIRONMENT=worker"
  "-sFILESYSTEM=0"
  "-sALLOW_MEMORY_GROWTH=1"
  "-sMAXIMUM_MEMORY=134217728"
  "-sEXPORTED_FUNCTIONS=_malloc,_free,_vv_engine_choose"
  "-sDYNAMIC_EXECUTION=0"
)

# The page's own files, copied on every build (a custom target always runs; unchanged files stay as they are).
set(vv_web_assets index.html page.js online.js page.css engine_worker.js service-worker.js manifest.webmanifest favicon.svg)
add_custom_target(viivaruutu-web-assets ALL
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${VIIVARUUTU_WEB_SITE}"
  COMMAND "${CMAKE_COMMAND}" -E copy_if_different ${vv_web_assets} "${VIIVARUUTU_WEB_SITE}"
  WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}/web")
