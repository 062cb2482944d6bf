# rimbel_kopfdateien(<target>): <target> exports its folder's headers as
# "<folder>/<name>.h", so every include names the layer it reaches. The
# exported path holds only a link to this one folder: a target that does not
# link the layer cannot include its headers.
function(rimbel_kopfdateien ziel)
    get_filename_component(schicht ${CMAKE_CURRENT_SOURCE_DIR} NAME)
    set(pfad ${PROJECT_BINARY_DIR}/schichten/${schicht})
    file(MAKE_DIRECTORY ${pfad})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${pfad}/${schicht} SYMBOLIC)
    target_include_directories(${ziel} PUBLIC ${pfad})
endfunction()
