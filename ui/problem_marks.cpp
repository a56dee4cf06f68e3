// Keeping the problem marks in step with the model: listed by the check's edge
// pass when the option is on and the model changed since the last listing.
#include "ui/problem_marks.h"

#include "tools/mesh_check.h"
#include "ui/editor.h"

RenderOptions frameOptions(Editor& e) {
    RenderOptions options = renderOptions(e.values);
    if (!optionSet(e.values, Flag::ShowProblems)) return options;
    if (!e.marks.current) {
        listProblemEdges(e.repairs.check.edges, e.model, e.marks.edges);
        e.marks.current = true;
    }
    options.problemEdges = e.marks.edges;
    return options;
}
