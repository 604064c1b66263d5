namespace mcvee_model {}
