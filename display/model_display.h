// Opening a model in a display of its own, as the model list does.
#ifndef KELVO_DISPLAY_MODEL_DISPLAY_H
#define KELVO_DISPLAY_MODEL_DISPLAY_H

class Display;
class Model;
class Scene;

// A new Display with parent as its parent, shown, whose one unit holds a
// load of the model and draws its atoms, with "Tie up with bonds". When
// the model cannot be loaded the error propagates and nothing is shown.
// Main thread only.
Display *show_model(Scene *parent, Model *model);

#endif
