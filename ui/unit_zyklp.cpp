// series window
