// placeholder until the SDL display lands
