// Catalogue table: sockets (opaque handles). Strings read carry one
// reference for the caller.
OSK_FN(void, REALMarkSocketUsage, pMarkSocketUsage, "PluginMarkSocketUsage", (void)0, (), ())
OSK_FN(void, REALSocketConnect, pSocketConnect, "socketDirectConnect", (void)0, (REALsocket socket, REALstring address, RBInteger port), (socket, address, port))
OSK_FN(void, REALSocketListen, pSocketListen, "pluginSocketListen", (void)0, (REALsocket socket, RBInteger port), (socket, port))
OSK_FN(void, REALSocketClose, pSocketClose, "socketClose", (void)0, (REALsocket socket), (socket))
OSK_FN(REALstring, REALSocketRead, pSocketRead, "pluginSocketRead", nullptr, (REALsocket socket, RBInteger count), (socket, count))
OSK_FN(REALstring, REALSocketReadAll, pSocketReadAll, "pluginSocketReadAll", nullptr, (REALsocket socket), (socket))
OSK_FN(REALstring, REALSocketLookahead, pSocketLookahead, "pluginSocketLookahead", nullptr, (REALsocket socket), (socket))
OSK_FN(void, REALSocketWrite, pSocketWrite, "SocketWrite", (void)0, (REALsocket socket, REALstring data), (socket, data))
OSK_FN(void, REALSocketPoll, pSocketPoll, "socketPoll", (void)0, (REALsocket socket), (socket))
OSK_FN(RBInteger, REALSocketGetEvents, pSocketGetEvents, "socketGetEvents", 0, (REALsocket socket), (socket))
OSK_FN(RBInteger, REALSocketLastErrorCode, pSocketLastErrorCode, "socketLastErrorCode", 0, (REALsocket socket), (socket))
OSK_FN(REALstring, REALSocketLocalAddressGetter, pSocketLocalAddressGetter, "socketLocalAddressGetter", nullptr, (REALsocket socket), (socket))
