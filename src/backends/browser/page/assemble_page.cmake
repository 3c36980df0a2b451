# Puts the page together (cmake -P): the folder to serve (index.html,
# pointspin.js, pointspin.wasm) and pointspin.html, one file that opens from
# disk, its program (built with -sSINGLE_FILE, the wasm inside) in place of
# the script tag.
#
# -DPAGE=index.html -DPROGRAM=pointspin.js -DSINGLE=pointspin-single.js -DOUT=folder
foreach(input PAGE PROGRAM SINGLE OUT)
  if(NOT DEFINED ${input})
    message(FATAL_ERROR "assemble_page.cmake needs -D${input}=...")
  endif()
endforeach()

get_filename_component(programDir ${PROGRAM} DIRECTORY)
get_filename_component(programName ${PROGRAM} NAME_WE)
file(MAKE_DIRECTORY ${OUT})
file(COPY_FILE ${PAGE} ${OUT}/index.html ONLY_IF_DIFFERENT)
file(COPY_FILE ${PROGRAM} ${OUT}/${programName}.js ONLY_IF_DIFFERENT)
file(COPY_FILE ${programDir}/${programName}.wasm ${OUT}/${programName}.wasm ONLY_IF_DIFFERENT)

file(READ ${PAGE} page)
file(READ ${SINGLE} program)
string(TOLOWER "${program}" lowerProgram)
string(FIND "${lowerProgram}" "</script" closing)
if(NOT closing EQUAL -1)
  message(FATAL_ERROR "${SINGLE} contains </script and cannot be put inside the page")
endif()
set(tag "<script src=\"${programName}.js\"></script>")
string(FIND "${page}" "${tag}" tagAt)
if(tagAt EQUAL -1)
  message(FATAL_ERROR "${PAGE} has no ${tag}")
endif()
string(REPLACE "${tag}" "<script>\n${program}\n</script>" single "${page}")
file(WRITE ${OUT}/${programName}.html.part "${single}")
file(RENAME ${OUT}/${programName}.html.part ${OUT}/${programName}.html)
