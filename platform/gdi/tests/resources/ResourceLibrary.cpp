// A library that carries resources of its own and nothing else: the resource tests load it.
// Its resource table (suite_add_resources) registers with the program's base layer.
