// Catalogue table: sockets (opaque handles). Strings read carry one
// reference for the caller.
OSK_FN_KEY(void, MarkSocketUsage, "PluginMarkSocketUsage", (void)0, (), ())
OSK_FN_KEY(void, SocketConnect, "socketDirectConnect", (void)0, (REALsocket socket, REALstring address, RBInteger port), (socket, address, port))
OSK_FN_KEY(void, SocketListen, "pluginSocketListen", (void)0, (REALsocket socket, RBInteger port), (socket, port))
OSK_FN_KEY(void, SocketClose, "socketClose", (void)0, (REALsocket socket), (socket))
OSK_FN_KEY(REALstring, SocketRead, "pluginSocketRead", nullptr, (REALsocket socket, RBInteger count), (socket, count))
OSK_FN_KEY(REALstring, SocketReadAll, "pluginSocketReadAll", nullptr, (REALsocket socket), (socket))
OSK_FN_KEY(REALstring, SocketLookahead, "pluginSocketLookahead", nullptr, (REALsocket socket), (socket))
OSK_FN_KEY(void, SocketWrite, "SocketWrite", (void)0, (REALsocket socket, REALstring data), (socket, data))
OSK_FN_KEY(void, SocketPoll, "socketPoll", (void)0, (REALsocket socket), (socket))
OSK_FN_KEY(RBInteger, SocketGetEvents, "socketGetEvents", 0, (REALsocket socket), (socket))
OSK_FN_KEY(RBInteger, SocketLastErrorCode, "socketLastErrorCode", 0, (REALsocket socket), (socket))
OSK_FN_KEY(REALstring, SocketLocalAddressGetter, "socketLocalAddressGetter", nullptr, (REALsocket socket), (socket))
