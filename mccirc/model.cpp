// Element model of this program.
namespace mccirc_model {}
