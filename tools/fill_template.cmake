# Fills a template with what a generator prints, optionally turns the result
# into a manual page, and optionally compresses it. Run as
#   cmake -DTEMPLATE=in -DOUTPUT=out [-DGENERATOR=program -DFORM=argument]
#         [-DSCDOC=scdoc [-DPAGE_DATE=2026-12-22]] [-DGZIP=gzip] -DPROJECT_VERSION=1.0
#         -P fill_template.cmake
# The template names what "program argument" prints @ITEMS@ and the version
# @PROJECT_VERSION@; without GENERATOR it is copied as it is. With SCDOC,
# OUTPUT is the roff page made from the filled template, dated PAGE_DATE
# instead of today when that is given. With GZIP, OUTPUT.gz
# is OUTPUT compressed without a timestamp, so that two builds of the same
# sources give the same bytes.

if(GENERATOR)
  execute_process(COMMAND "${GENERATOR}" "${FORM}" OUTPUT_VARIABLE ITEMS
                  OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${GENERATOR} ${FORM} failed: ${result}")
  endif()
  set(filled "${OUTPUT}")
  if(SCDOC)
    set(filled "${OUTPUT}.scd")
  endif()
  configure_file("${TEMPLATE}" "${filled}" @ONLY)
else()
  set(filled "${TEMPLATE}")
  if(NOT SCDOC AND NOT GZIP)
    configure_file("${TEMPLATE}" "${OUTPUT}" COPYONLY)
  endif()
endif()

if(SCDOC)
  execute_process(COMMAND "${SCDOC}" INPUT_FILE "${filled}" OUTPUT_FILE "${OUTPUT}"
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    file(REMOVE "${OUTPUT}")
    message(FATAL_ERROR "scdoc could not turn ${TEMPLATE} into a manual page")
  endif()
  # scdoc starts a paragraph after every heading and block, also where the
  # next macro starts one anyway; mandoc -Tlint warns about each of those.
  file(READ "${OUTPUT}" page)
  string(REGEX REPLACE "\n\\.P\n\\.RE\n" "\n.RE\n.P\n" page "${page}")
  string(REGEX REPLACE "\n\\.P\n\\.SH " "\n.SH " page "${page}")
  string(REGEX REPLACE "\n(\\.SH [^\n]*)\n\\.P\n" "\n\\1\n" page "${page}")
  # scdoc puts every table cell in a text block, which groff fills and
  # hyphenates within a narrow column ("disqualifica-tions" at 80 columns);
  # a cell of one word (an item's name, its number, its bytes) stays whole
  # as a plain entry, and its column takes the width it needs.
  string(REGEX REPLACE "T\\{\n([^ \t\n]+)\nT\\}" "\\1" page "${page}")
  # groff's continuous rendering on a terminal (man) starts with pages of
  # 66 lines and lengthens them as text comes; a table that reaches the end
  # of one gets an empty row there. One page long enough for any of ours
  # from the start avoids that; the end of the page cuts it to its text.
  string(REGEX REPLACE "\n(\\.TH [^\n]*)\n" "\n\\1\n.if n .if \\\\n[cR] .pl 100000v\n" page
                       "${page}")
  if(PAGE_DATE)
    string(REGEX REPLACE "\n(\\.TH \"[^\"]*\" \"[0-9]\" )\"[^\"]*\"" "\n\\1\"${PAGE_DATE}\""
                         page "${page}")
  endif()
  file(WRITE "${OUTPUT}" "${page}")
  set(filled "${OUTPUT}")
endif()

if(GZIP)
  execute_process(COMMAND "${GZIP}" -9 -n -c INPUT_FILE "${filled}" OUTPUT_FILE "${OUTPUT}.gz"
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    file(REMOVE "${OUTPUT}.gz")
    message(FATAL_ERROR "gzip could not compress ${filled}")
  endif()
endif()
