// Reflection lists and grids made from a parsed reflection file. The file
// layer keeps the reflections, cell and space group; building map objects
// from them happens here, since the file layer does not link the maps.
#ifndef KELVO_MAPS_FILE_REFLECTIONS_H
#define KELVO_MAPS_FILE_REFLECTIONS_H

class Diffraction;
class File;
class RefList;

// A new list of the file's reflections in file order, with its space-group
// name and, when the file has all six values, its cell. The caller owns it.
RefList *reflection_list(const File &file);

// A new grid built from a new reflection_list(); the grid keeps the list
// alive for as long as it or any copy of it exists. The caller owns it.
Diffraction *diffraction_data(const File &file);

#endif
