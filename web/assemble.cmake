# Leaves the explorer's static folder OUT: the page files of SOURCE/page as
# they are, and worker.js, the worker's code with the engine inside one
# function, explorerWorker(scope). The page starts the worker from that
# function's text as a Blob, which Chromium allows from file:// too, where
# it loads no worker script from a file.
# PAGE_FILES separates the names by commas.
file(MAKE_DIRECTORY ${OUT})
string(REPLACE "," ";" page_files "${PAGE_FILES}")
foreach(file ${page_files})
  configure_file(${SOURCE}/page/${file} ${OUT}/${file} COPYONLY)
endforeach()
file(READ ${ENGINE} engine)
file(READ ${SOURCE}/worker.js worker)
file(WRITE ${OUT}/worker.js.part
  "// The explorer's worker and its engine (made by web/assemble.cmake).\n"
  "function explorerWorker(scope) {\n${engine}\n${worker}\n}\n"
  "if (typeof module === \"object\" && module.exports) module.exports = explorerWorker;\n")
file(RENAME ${OUT}/worker.js.part ${OUT}/worker.js)
