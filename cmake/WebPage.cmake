# The web page with the sizes of the program's files written in.
#   cmake -DPAGE=index.html -DOUT=out/index.html -DWASM=zantor.wasm -DDATA=zantor.data -P WebPage.cmake
file(SIZE ${WASM} ZANTOR_WASM_BYTES)
file(SIZE ${DATA} ZANTOR_DATA_BYTES)
configure_file(${PAGE} ${OUT} @ONLY)
