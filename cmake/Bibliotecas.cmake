# velmarith_biblioteca(TARGET FOLDER [DEPENDE folders...] [LIBS libs...]):
# one static library per capability, built from FOLDER/*.cpp and
# FOLDER/Posix/*.cpp. Its users include its headers as "FOLDER/Name.h" (the
# repository root is the include path). Every quoted include of the library
# must name FOLDER itself or one of the DEPENDE folders, so a dependency the
# wrong way stops the configuration with the file that has it.
function(velmarith_biblioteca alvo pasta)
  cmake_parse_arguments(B "" "" "DEPENDE;LIBS" ${ARGN})
  set(raiz ${PROJECT_SOURCE_DIR}/${pasta})
  file(GLOB fontes CONFIGURE_DEPENDS ${raiz}/*.cpp ${raiz}/Posix/*.cpp)
  file(GLOB cabecalhos CONFIGURE_DEPENDS ${raiz}/*.h ${raiz}/Posix/*.h)
  velmarith_verificar_inclusoes("${fontes};${cabecalhos}" ${pasta} ${B_DEPENDE})
  add_library(${alvo} STATIC ${fontes})
  target_include_directories(${alvo} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${alvo} ${B_LIBS})
  velmarith_warnings(${alvo})
endfunction()

# velmarith_verificar_inclusoes(FILES allowed-folders...): fails when one of
# FILES includes "X/Name.h" (or "X/Posix/Name.h") for a folder X that is not
# allowed, or a header that is neither beside it nor in a folder. X is the
# whole folder, so "Comum/Tarefas/Name.h" needs Comum/Tarefas, not Comum.
function(velmarith_verificar_inclusoes arquivos)
  set(permitidas ${ARGN})
  foreach(arquivo ${arquivos})
    file(STRINGS ${arquivo} linhas REGEX "^[ \t]*#[ \t]*include[ \t]+\"")
    foreach(linha ${linhas})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([^\"]*)\".*" "\\1" incluido "${linha}")
      string(REGEX MATCH "^.*/" pasta "${incluido}")
      string(REGEX REPLACE "(/Posix)?/$" "" pasta "${pasta}")
      get_filename_component(dir ${arquivo} DIRECTORY)
      if(NOT pasta AND EXISTS ${dir}/${incluido})
        continue()  # a header beside the file
      endif()
      if(NOT pasta OR NOT pasta IN_LIST permitidas)
        message(FATAL_ERROR "${arquivo}: #include \"${incluido}\" goes outside what it may use (${permitidas})")
      endif()
    endforeach()
  endforeach()
endfunction()
