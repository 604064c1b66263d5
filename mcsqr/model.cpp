// Element model of this program.
namespace mcsqr_model {}
