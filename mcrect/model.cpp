// Element model of this program.
namespace mcrect_model {}
