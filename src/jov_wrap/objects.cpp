// The class command JOV, the object commands and their delete procedure.
